CREATE DATABASE IF NOT EXISTS `cddl_my_shop_0_auto_shard`;

CREATE TABLE IF NOT EXISTS `cddl_my_shop_0_auto_shard`.`cddl_my_shop_0_auto_shard__orders` (
  `id` BIGINT(20) NOT NULL  COMMENT "",
  `shop_id` INT(11) NOT NULL  COMMENT "",
  `note` STRING NULL  COMMENT "free text"
) ENGINE=olap
PRIMARY KEY(`id`, `shop_id`)
COMMENT ""
DISTRIBUTED BY HASH(`id`, `shop_id`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);
