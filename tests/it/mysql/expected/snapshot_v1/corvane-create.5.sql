CREATE DATABASE IF NOT EXISTS `cddl_my_shard`;

CREATE TABLE IF NOT EXISTS `cddl_my_shard`.`customers` (
  `id` INT(11) NOT NULL  COMMENT "",
  `name` STRING NULL  COMMENT ""
) ENGINE=olap
PRIMARY KEY(`id`)
COMMENT ""
DISTRIBUTED BY HASH(`id`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);
