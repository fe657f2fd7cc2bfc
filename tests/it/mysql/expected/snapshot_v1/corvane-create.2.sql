CREATE DATABASE IF NOT EXISTS `cddl_my_shard`;

CREATE TABLE IF NOT EXISTS `cddl_my_shard`.`cddl_my_shard__orders__auto_shard` (
  `id` BIGINT(20) NOT NULL  COMMENT "",
  `amount` DECIMAL(12, 2) NOT NULL DEFAULT "0.00" COMMENT "",
  `created` DATETIME NULL  COMMENT ""
) ENGINE=olap
PRIMARY KEY(`id`)
COMMENT "orders"
DISTRIBUTED BY HASH(`id`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3",
  "storage_medium" = "SSD"
);
